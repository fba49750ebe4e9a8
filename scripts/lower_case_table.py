#!/usr/bin/env python3
# Prints the lower-case runs of src/text_case.cpp from Python's Unicode data:
# (first code point, count, stride, delta). Code points whose lower case is
# longer than one code point are handled by hand there.
import sys
maps=[]
special=[]
for c in range(0x110000):
    if 0xD800<=c<0xE000: continue
    l=chr(c).lower()
    if l!=chr(c):
        if len(l)==1: maps.append((c,ord(l)))
        else: special.append((c,l))
# runs: start, count, stride, delta
runs=[]
i=0
while i<len(maps):
    c,l=maps[i]; d=l-c
    best=(1,1)
    for stride in (1,2):
        n=1
        while i+n<len(maps) and maps[i+n][0]==c+stride*n and maps[i+n][1]-maps[i+n][0]==d: n+=1
        if n>best[0]: best=(n,stride)
    n,stride=best
    runs.append((c,n,stride,d)); i+=n
print(len(maps),len(runs),special,file=sys.stderr)
out=[]
for r in runs: out.append("    {0x%X, %d, %d, %d}," % r)
print("\n".join(out))
