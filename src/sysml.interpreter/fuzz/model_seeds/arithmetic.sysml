part def P {
  attribute a = 1 + 2 * 3;
  attribute b = if a > 2 ? (1, 2, 3)#(2) else null ?? 3;
}
