package UsageFeatureTyping {
    attribute a;
    attribute b : a;
    attribute def A;
    attribute c : A;
    part def P;
    part d : P;
}
//! warning usage-feature-typing 3:19 Usages should only be typed by Classifiers, this will be upgraded to error in Norvex v0.9
