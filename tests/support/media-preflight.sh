# Media for the command check: a PCM track that only MOV can hold.
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=1 -f lavfi -i sine=d=1 -c:v libx264 -c:a pcm_s8 -shortest pcms8.mov
