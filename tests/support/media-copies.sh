# Stream-copy sources made from fnum.mp4 (a key frame every 2 s, B-frames),
# with sound, so that every copied frame's number and every duration can be
# checked. The WebM one is VP9, lossless, a key frame every 50 frames.
$FF -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10 -map 0:v -map 1:a -c:v copy -c:a aac -shortest fnum_sound.mp4 &
$FF -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10 -map 0:v -map 1:a -c:v copy -c:a flac fnum_sound.mkv &
$FF -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10 -map 0:v -map 1:a -c:v libvpx-vp9 -lossless 1 -g 50 -deadline realtime -cpu-used 8 -c:a libopus fnum_sound.webm &
# Variable frame rate with a half-second gap: no frame between 0.967 s and 1.5 s.
$FF -f lavfi -i "testsrc2=s=320x240:r=30:d=4,select='not(between(n\,30\,44))'" -f lavfi -i sine=f=440:r=48000:d=4 -c:v libx264 -preset ultrafast -g 30 -fps_mode vfr -c:a aac -shortest gap_vfr.mp4 &
wait
