#!/usr/bin/env bash
# Generates the test media with the installed ffmpeg. Runs once per build
# folder; a stamp with this script's checksum skips work already done.
set -euo pipefail
shopt -s nullglob
out=$1
here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"
mkdir -p "$out"
cd "$out"
# Two test runs in one build folder must not make the same files at once.
exec 7>.lock
flock 7
stamp=.stamp
sum=$(cat "$self" "$here"/media-*.sh | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
  exit 0
fi
rm -f "$stamp"
FF="ffmpeg -hide_banner -loglevel error -y -nostdin"

$FF -f lavfi -i testsrc2=s=320x240:r=25:d=3 -f lavfi -i sine=f=440:sample_rate=48000:d=3 -c:v libx264 -c:a aac -shortest plain.mp4 &
$FF -f lavfi -i "color=c=black:s=160x90:r=25:d=10,format=yuv420p,geq=lum='if(lt(X\,W/2)\,16+8*mod(N\,25)\,16+8*floor(N/25))':cb=128:cr=128" -c:v libx264 -qp 1 -g 50 -keyint_min 25 -sc_threshold 0 -bf 2 fnum.mp4 &
printf '1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,500\nWorld\n\n' > subs.srt
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=3 -i subs.srt -f lavfi -i sine=f=440:sample_rate=48000:d=3 -f lavfi -i sine=f=660:sample_rate=48000:d=3 -f lavfi -i sine=f=880:sample_rate=44100:d=3 -map 0:v -map 1:s -map 2:a -map 3:a -map 4:a -c:v libx264 -c:s srt -c:a aac -ac:a:1 2 -metadata:s:s:0 language=eng -metadata:s:a:0 title=Commentary -metadata:s:a:0 language=eng -metadata:s:a:2 title=Microphone -metadata:s:a:2 language=deu multi.mkv &
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=3 -f lavfi -i sine=f=300:sample_rate=44100:d=3 -f lavfi -i "sine=f=500:sample_rate=48000:d=3,aformat=channel_layouts=5.1" -f lavfi -i "sine=f=700:sample_rate=22050:d=1.5,aformat=channel_layouts=stereo" -f lavfi -i "sine=f=900:sample_rate=48000:d=3,aformat=channel_layouts=5.1(side)" -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -c:v libx264 -c:a aac -b:a 64k -c:a:3 flac layouts.mkv &
wait
$FF -itsoffset 0.5 -i fnum.mp4 -f lavfi -i sine=f=440:sample_rate=48000:d=10.5 -map 0:v -map 1:a -c:v copy -c:a flac offset.mkv &
$FF -f lavfi -i "testsrc2=s=320x180:r=25:d=5,pad=320:240:0:30:black" -c:v libx264 letterbox.mp4 &
$FF -f lavfi -i "testsrc2=s=240x240:r=25:d=5,pad=320:240:40:0:black" -c:v libx264 pillarbox.mp4 &
$FF -f lavfi -i "testsrc2=s=192x108:r=5:d=40,pad=192:144:0:18:black" -c:v libx264 -g 10 letterbox_long.mp4 &
$FF -f lavfi -i color=c=black:s=320x180:r=25:d=5 -c:v libx264 black.mp4 &
$FF -f lavfi -i testsrc2=s=160x90:r=25:d=2 -c:v mjpeg -q:v 8 mjpeg.mkv &
$FF -i plain.mp4 -map 0:v -c copy -metadata:s:v:0 rotate=90 rotated.mp4 &
$FF -f lavfi -i testsrc2=s=320x180:r=1/2:d=10 -c:v libx264 slideshow.mp4 &
$FF -f lavfi -i testsrc2=s=320x180:r=30000/1001:d=3 -f lavfi -i sine=f=440:sample_rate=48000:d=3 -c:v libx264 -c:a aac -shortest ntsc.mp4 &
wait
$FF -f lavfi -i sine=f=440:sample_rate=44100:d=3 -f lavfi -i color=c=red:s=64x64:d=1 -map 0:a -map 1:v -c:a libmp3lame -c:v mjpeg -frames:v 1 -disposition:v:0 attached_pic -id3v2_version 3 cover.mp3 &
$FF -f lavfi -i sine=f=440:sample_rate=44100:d=3 -c:a libmp3lame audio_only.mp3 &
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=2 -c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc hdr10.mkv &
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=2 -c:v libx264 -pix_fmt yuv420p10le untagged10.mkv &
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=2 -c:v libx264 -f h264 raw.h264 &
$FF -f lavfi -i "testsrc2=s=320x240:r=25:d=1,scale=321:241" -c:v libx264 -pix_fmt yuv444p odd.mkv &
$FF -f lavfi -i testsrc2=s=320x180:r=25:d=2 -f lavfi -i sine=d=2 -c:v libx264 -c:a pcm_s16le -shortest pcm.mov &
wait
printf 'this is not a video\n' > notvideo.mp4
head -c 60000 ntsc.mp4 > truncated.mp4
cp letterbox.mp4 damaged.mp4 && dd if=/dev/zero of=damaged.mp4 bs=1 seek=60000 count=20000 conv=notrunc status=none
mkdir -p "Vidéos été/Ünïcødé Ελληνικά 日本" && cp plain.mp4 "Vidéos été/Ünïcødé Ελληνικά 日本/Straße clip 1.mp4"
mkdir -p 'odd [dir] 100% a,b;c&d$e' && cp plain.mp4 "odd [dir] 100% a,b;c&d\$e/it's 5:30 = x.mp4"

# Further media of single modules.
for extra in "$here"/media-*.sh; do
  [ -f "$extra" ] || continue
  # shellcheck source=/dev/null
  source "$extra"
done

echo "$sum" > "$stamp"
