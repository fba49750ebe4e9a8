# Media for the player: two stereo tone tracks of known amplitude beside a
# small video, stored losslessly so that the mixed levels are exact.
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=4 -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=4:c=stereo" -f lavfi -i "aevalsrc=0.25*sin(2*PI*1000*t):s=48000:d=4:c=stereo" -map 0:v -map 1:a -map 2:a -c:v libx264 -c:a flac tones.mkv
