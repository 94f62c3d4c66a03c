# usage: gen-engine-limits.py KIND N > program.pp
# A program with a routine (or a routine type) of N declared LongInt
# parameters, of one of these kinds: plain, strresult (a hidden result
# parameter), nested (a hidden frame parameter), external (an import, called
# only when the program has more than 100 arguments), procvar (a call
# through a routine variable), ofobject (the same through a method pointer,
# with its hidden Self), procvar-unused (a routine type never called); or
# body: a routine of N assignments of a constant, 14 bytes of code each.
import sys
kind, n = sys.argv[1], int(sys.argv[2])
if kind == 'body':
    print('program body;\nvar\n  a: LongInt;\nprocedure big;\nbegin')
    sys.stdout.write(''.join(f'  a := {i + 70000000};\n' for i in range(n)))
    print("end;\nbegin\n  a := 1;\n  if a = 5 then big;\n  writeln('ran');\nend.")
    sys.exit(0)
params = '; '.join(f'a{i}: LongInt' for i in range(n))
args = ', '.join(str(i) for i in range(n))
body = {
  'plain': f'procedure q({params});\nbegin\n  writeln(a0 + a{n-1});\nend;\n',
  'ofobject': f'type\n  TM = procedure({params}) of object;\nprocedure caller(p: TM);\nbegin\n  if Assigned(p) then p({args});\nend;\n',
  'strresult': f'function s({params}): AnsiString;\nbegin\n  s := \'x\';\nend;\n',
  'nested': f'procedure outer;\n  procedure inner({params});\n  begin\n    writeln(a0 + a{n-1});\n  end;\nbegin\n  inner({args});\nend;\n',
  'external': f'procedure ext({params}); external \'env\' name \'ext\';\n',
  'procvar': f'type\n  TP = procedure({params});\nprocedure caller(p: TP);\nbegin\n  if Assigned(p) then p({args});\nend;\n',
  'procvar-unused': f'type\n  TP = procedure({params});\nvar\n  v: TP;\n',
}[kind]
main = {
  'plain': f'  q({args});\n',
  'strresult': f'  writeln(s({args}));\n',
  'nested': '  outer;\n',
  'external': f'  if ParamCount > 100 then ext({args});\n',
  'procvar': '  caller(nil);\n',
  'ofobject': '  caller(nil);\n',
  'procvar-unused': '  v := nil;\n  if Assigned(v) then writeln(0);\n',
}[kind]
print(f'program gen;\n{{$mode objfpc}}\n{body}begin\n{main}  writeln(\'ran\');\nend.')
