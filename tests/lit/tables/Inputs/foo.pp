unit foo;
{$codepage utf8}
interface

resourcestring
  Greeting = 'a'#9'/é';
  Quoted = 'say "hi" \ back'#10'€ 😀';

implementation

resourcestring
  Empty = '';
  Last = 'z';

end.
