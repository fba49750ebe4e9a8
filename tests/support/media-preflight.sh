# Media for the command check: a PCM track that only MOV can hold.
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=1 -f lavfi -i sine=d=1 -c:v libx264 -c:a pcm_s8 -shortest pcms8.mov
# Turned sources of codecs that only one of MP4 and MOV takes: VP9 (MP4) and ProRes (MOV).
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=1 -c:v libvpx-vp9 -deadline realtime vp9.mp4
$FF -i vp9.mp4 -c copy -metadata:s:v:0 rotate=90 rotated_vp9.mp4
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=1 -c:v prores_ks prores.mov
$FF -i prores.mov -c copy -metadata:s:v:0 rotate=270 rotated_prores.mov
