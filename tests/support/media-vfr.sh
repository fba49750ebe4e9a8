# A frame-numbered clip at a variable rate: of every six frames of the 25 fps
# grid only 0, 2 and 5 are kept, so the gaps run 2, 3, 1 grid steps (50
# frames over 4 s; r_frame_rate stays 25/1). The luma gives the grid number.
$FF -f lavfi -i "color=c=black:s=160x90:r=25:d=4,format=yuv420p,geq=lum='if(lt(X\,W/2)\,16+8*mod(N\,25)\,16+8*floor(N/25))':cb=128:cr=128,select='not(eq(mod(n\,6)\,1)+eq(mod(n\,6)\,3)+eq(mod(n\,6)\,4))'" -c:v libx264 -qp 1 -g 24 -bf 2 -fps_mode vfr fnum_vfr.mp4
