# fnum.mp4 as a raw H.264 stream: no container and no time stamps to seek by.
$FF -i fnum.mp4 -c:v copy -bsf:v h264_mp4toannexb -f h264 fnum.h264
