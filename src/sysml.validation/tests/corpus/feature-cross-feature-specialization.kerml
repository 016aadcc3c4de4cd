package FeatureCrossFeatureSpecialization {
    classifier A {
        feature x : A;
        feature y : A;
    }
    assoc R {
        end feature a : A;
        end feature b : A crosses a.x;
    }
    assoc S specializes R {
        end feature c : A redefines a;
        end feature d : A redefines b crosses c.y;
    }
}
// Analysis makes the cross feature of a redefining end subset the cross feature of the end it redefines,
// so a model analysed from text meets this rule: nothing to report.
