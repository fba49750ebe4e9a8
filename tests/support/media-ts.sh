# Sources that ffmpeg cannot seek by key frame, made from fnum.mp4 so that
# every frame's number can be read back.
# One key frame in the whole file.
$FF -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10 -map 0:v -map 1:a -c:v libx264 -qp 1 -g 1000 -keyint_min 1000 -sc_threshold 0 -bf 2 -c:a aac -f mpegts fnum_one_key.ts &
# A key frame every 12 frames.
$FF -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10 -map 0:v -map 1:a -c:v libx264 -qp 1 -g 12 -keyint_min 12 -sc_threshold 0 -bf 2 -c:a aac -f mpegts fnum_g12.ts &
# A recording that starts an hour into its clock, its picture 0.3 s after its sound.
$FF -itsoffset 0.3 -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10.3 -map 0:v -map 1:a -c:v libx264 -qp 1 -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 -c:a aac -output_ts_offset 3600 -f mpegts fnum_offset.ts &
# MPEG-2 in a program stream, a key frame every 12 frames.
$FF -i fnum.mp4 -c:v mpeg2video -q:v 1 -qmin 1 -g 12 -bf 2 -an -f mpeg fnum_g12.mpg &
wait
