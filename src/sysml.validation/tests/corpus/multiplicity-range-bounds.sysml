package NegativeBounds {
    attribute backwards[1..-5];
    attribute computed[1 + 1..3 - 5];
    attribute empty[0..-1];
    attribute single[-2];
    attribute open[0..*];
    attribute fine[2..5];
}
