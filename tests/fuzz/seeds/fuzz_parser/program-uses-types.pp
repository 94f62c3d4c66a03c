program fuzzprog(input, output);
{$mode objzek}
uses objpas, si_prc;
type
  TA = LongInt;
  TColour = (red, green, blue) platform;
  TOld = TColour deprecated 'use TColour';
  TChar = system.Char;
begin
end.
