# Media for the thumbnail cache and the scrub decoder.
# fnum.mp4 as an intra-only codec: every frame a keyframe, still numbered.
$FF -i fnum.mp4 -c:v mjpeg -q:v 2 fnum_mjpeg.mkv
# Ten minutes of 1080p30 H.264 (a keyframe every 2 s), made cheaply by
# looping a 10 s segment: about 13 s and 218 MB.
$FF -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -c:v libx264 -preset veryfast -crf 28 -g 60 -pix_fmt yuv420p seg1080.mp4
$FF -stream_loop 59 -i seg1080.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=600 -map 0:v -map 1:a -c:v copy -c:a aac -b:a 96k -shortest long1080.mp4
rm -f seg1080.mp4
