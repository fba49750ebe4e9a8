# Odd source names for the application's open and export tests (sourced by make_media.sh).
cp plain.mp4 ./"-dash start.mp4"
cp plain.mp4 'say "hi".mp4'
