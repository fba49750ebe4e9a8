# Export command matrix source: 4 s of 320x180 at 25 fps with three audio
# tracks of different layouts and rates (mono 48 kHz, stereo 44.1 kHz, 5.1 48 kHz).
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -f lavfi -i "sine=f=660:sample_rate=44100:d=4,aformat=channel_layouts=stereo" \
  -f lavfi -i "sine=f=220:sample_rate=48000:d=4,aformat=channel_layouts=5.1" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -g 25 -c:a aac -b:a 64k three_tracks.mp4
# Layout and frame-rate sources of the export matrix: mono 48 kHz, stereo
# 44.1 kHz, 5.1(side) 48 kHz (FLAC: AAC in Matroska reads back as "unknown")
# and 7.1 48 kHz beside 25 fps video; 59.94 fps; and a variable rate (50 fps
# for 1.2 s, then every third frame).
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -f lavfi -i "sine=f=660:sample_rate=44100:d=4,aformat=channel_layouts=stereo" \
  -f lavfi -i "sine=f=220:sample_rate=48000:d=4,aformat=channel_layouts=5.1(side)" \
  -f lavfi -i "sine=f=330:sample_rate=48000:d=4,aformat=channel_layouts=7.1" \
  -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -c:v libx264 -g 25 -c:a aac -b:a 96k -c:a:2 flac layouts_25.mkv &
$FF -f lavfi -i testsrc2=s=320x180:r=60000/1001:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -c:v libx264 -g 30 -c:a aac -shortest rate_5994.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=50:d=4,select='lt(n\,60)+not(mod(n\,3))'" -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -fps_mode vfr -c:v libx264 -g 25 -c:a aac -shortest rate_variable.mp4 &
wait
