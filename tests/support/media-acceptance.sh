# A long clip with two titled audio tracks for the whole-program test (sourced by make_media.sh).
$FF -f lavfi -i testsrc2=s=320x240:r=25:d=90 -f lavfi -i sine=f=440:sample_rate=48000:d=90 -f lavfi -i sine=f=660:sample_rate=48000:d=90 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -c:a aac -metadata:s:a:0 title=Dialogue -metadata:s:a:1 title=Music two_tracks.mkv
