unit unitorder_b;
interface
uses unitorder_c;
implementation
initialization
  write('B')
end.
