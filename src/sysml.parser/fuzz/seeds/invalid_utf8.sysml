package P {
  part def Aÿş {
    doc /* Ã cut â‚ */
    attribute 'bad À€ name' : í €;
  }
  part a : Aô€€;
}
