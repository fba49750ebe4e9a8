# Export command matrix source: 4 s of 320x180 at 25 fps with three audio
# tracks of different layouts and rates (mono 48 kHz, stereo 44.1 kHz, 5.1 48 kHz).
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -f lavfi -i "sine=f=660:sample_rate=44100:d=4,aformat=channel_layouts=stereo" \
  -f lavfi -i "sine=f=220:sample_rate=48000:d=4,aformat=channel_layouts=5.1" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -g 25 -c:a aac -b:a 64k three_tracks.mp4
