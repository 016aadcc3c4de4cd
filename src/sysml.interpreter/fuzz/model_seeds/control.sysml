attribute c = true and (1 < 2 or 3 > 4) implies not false;
attribute d = ("ab" + "cd", 1 .. 3, *)#(4) / 0;
