unit tcbodies;
interface
const
  s: AnsiString = 'abc';
  e: AnsiString = '';
  d: array of LongInt = (7, 8, 9);
  p: PAnsiChar = 'zz';
implementation
end.
