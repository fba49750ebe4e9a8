# Stream titles outside ASCII, for ffprobe's JSON on Windows (sourced by make_media.sh).
$FF -i multi.mkv -map 0 -c copy -metadata:s:a:0 "title=Kommentar für Straße" -metadata:s:a:2 "title=Микрофон 🎬" unicode_titles.mkv
