unit fuzzprog;
interface
type
  PtrUInt = LongWord(etStandard;
implementation
end.
