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
# The same as a raw MPEG-2 stream: times made up by the parser, the first one a frame late.
$FF -i fnum.mp4 -c:v mpeg2video -q:v 1 -qmin 1 -g 12 -bf 2 -f mpeg2video fnum_g12.m2v &
wait
# Letterboxed pictures with one key frame, for the black-bar measurement.
$FF -i letterbox.mp4 -c:v libx264 -g 1000 -keyint_min 1000 -sc_threshold 0 -f mpegts letterbox_one_key.ts &
$FF -i letterbox_long.mp4 -c:v libx264 -g 1000 -keyint_min 1000 -sc_threshold 0 -f mpegts letterbox_long_one_key.ts &
# Frame-numbered clips at 30 and 30000/1001 frames per second, whose last
# frame starts between two milliseconds.
$FF -f lavfi -i "color=c=black:s=160x90:r=30:d=4,format=yuv420p,geq=lum='if(lt(X\,W/2)\,16+8*mod(N\,25)\,16+8*floor(N/25))':cb=128:cr=128" -c:v libx264 -qp 1 -g 60 -bf 2 fnum30.mp4 &
$FF -f lavfi -i "color=c=black:s=160x90:r=30000/1001:d=3,format=yuv420p,geq=lum='if(lt(X\,W/2)\,16+8*mod(N\,25)\,16+8*floor(N/25))':cb=128:cr=128" -c:v libx264 -qp 1 -g 60 -bf 2 fnum2997.mp4 &
# White noise beside the numbered picture, an hour into the clock: every
# stretch of the sound tells where it comes from.
$FF -i fnum.mp4 -f lavfi -i anoisesrc=d=10:c=white:r=48000:seed=7 -map 0:v -map 1:a -c:v libx264 -qp 1 -g 50 -bf 2 -c:a aac -output_ts_offset 3600 -f mpegts noise.ts &
wait
