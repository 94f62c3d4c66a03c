unit unitorder_c;
interface
implementation
initialization
  write('C')
end.
