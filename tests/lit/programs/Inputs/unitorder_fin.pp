unit unitorder_fin;
interface
implementation
finalization
  writeln('F')
end.
