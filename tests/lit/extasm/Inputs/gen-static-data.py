# usage: gen-static-data.py SIZE... > program.pp
# A program with one static Char array of each size in bytes.
import sys

sizes = [int(arg) for arg in sys.argv[1:]]
print('program data;')
print('var')
for i, size in enumerate(sizes):
    print(f'  s{i}: packed array[1..{size}] of Char;')
print('begin')
for i in range(len(sizes)):
    print(f"  s{i}[1] := 'a';")
print('  writeln(s0[1]);')
print('end.')
