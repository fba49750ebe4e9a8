# Export command matrix source: 4 s of 320x180 at 25 fps with three audio
# tracks of different layouts and rates (mono 48 kHz, stereo 44.1 kHz, 5.1 48 kHz).
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -f lavfi -i "sine=f=660:sample_rate=44100:d=4,aformat=channel_layouts=stereo" \
  -f lavfi -i "sine=f=220:sample_rate=48000:d=4,aformat=channel_layouts=5.1" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -g 25 -c:a aac -b:a 64k three_tracks.mp4
# Layout source of the export matrix: mono 48 kHz, stereo 44.1 kHz,
# 5.1(side) 48 kHz (FLAC: AAC 5.1(side) reads back as "unknown") and 7.1
# 48 kHz beside 25 fps video.
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=4 -f lavfi -i sine=f=440:sample_rate=48000:d=4 \
  -f lavfi -i "sine=f=660:sample_rate=44100:d=4,aformat=channel_layouts=stereo" \
  -f lavfi -i "sine=f=220:sample_rate=48000:d=4,aformat=channel_layouts=5.1(side)" \
  -f lavfi -i "sine=f=330:sample_rate=48000:d=4,aformat=channel_layouts=7.1" \
  -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -c:v libx264 -g 25 -c:a aac -b:a 96k -c:a:2 flac layouts_25.mkv &
# Frame-rate sources of the export matrix, 10 s with noise so that a bit-rate
# target is really spent: 25 fps, 59.94 fps, and a variable rate (50 fps for
# 3 s, then every third frame).
$FF -f lavfi -i "testsrc2=s=320x180:r=25:d=10,noise=alls=20:allf=t" -f lavfi -i sine=f=440:sample_rate=48000:d=10 \
  -c:v libx264 -crf 16 -g 50 -c:a aac -shortest rate_25.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=60000/1001:d=10,noise=alls=20:allf=t" -f lavfi -i sine=f=440:sample_rate=48000:d=10 \
  -c:v libx264 -crf 16 -g 60 -c:a aac -shortest rate_5994.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=50:d=10,noise=alls=20:allf=t,select='lt(n\,150)+not(mod(n\,3))'" \
  -f lavfi -i sine=f=440:sample_rate=48000:d=10 -fps_mode vfr -c:v libx264 -crf 16 -g 50 -c:a aac -shortest rate_variable.mp4 &
wait
# Two-pass size sources, 6 s of noisy 320x180 with noise for sound (a sine
# wave costs AAC and Opus far less than the asked rate): 25 fps, 59.94 fps, a
# phone-like clip (30 fps nominal on a 90 kHz clock, each frame up to 1 ms
# off its slot, every third frame kept from 2 s to 4 s), and 25 fps with no
# frame from 2 s to 3 s.
noise_audio="anoisesrc=r=48000:a=0.1:c=pink:d=6"
$FF -f lavfi -i "testsrc2=s=320x180:r=25:d=6,noise=alls=20:allf=t" -f lavfi -i "$noise_audio" \
  -c:v libx264 -crf 16 -g 50 -c:a aac -shortest size_25.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=60000/1001:d=6,noise=alls=20:allf=t" -f lavfi -i "$noise_audio" \
  -c:v libx264 -crf 16 -g 60 -c:a aac -shortest size_5994.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=30:d=6,noise=alls=20:allf=t,settb=1/90000,setpts='(N/30+0.001*sin(N*1.7))/TB',select='not(between(t\,2\,4)*gt(mod(n\,3)\,0))'" \
  -f lavfi -i "$noise_audio" -fps_mode vfr -c:v libx264 -crf 16 -g 60 -video_track_timescale 90000 -c:a aac -shortest size_phone.mp4 &
$FF -f lavfi -i "testsrc2=s=320x180:r=25:d=6,noise=alls=20:allf=t,select='not(between(t\,2\,2.999))'" -f lavfi -i "$noise_audio" \
  -fps_mode vfr -c:v libx264 -crf 16 -g 50 -c:a aac -shortest size_gap.mp4 &
wait
