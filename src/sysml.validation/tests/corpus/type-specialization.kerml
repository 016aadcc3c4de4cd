package TypeSpecialization {
    class A conjugates B;
    class B conjugates A;
}
//! error type-specialization 2:5 A Type must directly or indirectly specialize standard `Base::Anything`. This is likely due to a conjugation cycle
//! error type-specialization 3:5 A Type must directly or indirectly specialize standard `Base::Anything`. This is likely due to a conjugation cycle
