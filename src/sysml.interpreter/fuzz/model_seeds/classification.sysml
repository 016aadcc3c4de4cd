part p { attribute e = 18446744073709551615 [2.5] ?? { }; attribute f = p meta Part; attribute g = p.metadata @@ Part; }
