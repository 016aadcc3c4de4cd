attribute h = (0 .. *, 1)#(1) % 0.0 ** -1 ^ 2 xor true | false & true;
