package FeatureSpecialization {
    feature a conjugates b;
    feature b conjugates a;
}
//! error feature-specialization 2:5 A Feature must directly or indirectly specialize standard `Base::things`. This is likely due to a conjugation cycle
//! error feature-specialization 3:5 A Feature must directly or indirectly specialize standard `Base::things`. This is likely due to a conjugation cycle
