unit unitorder_a;
interface
uses unitorder_b, unitorder_c;
implementation
initialization
  write('A')
end.
