package InheritedNames {
    part def Root {
        attribute a;
        attribute b;
    }
    part def Middle :> Root {
        attribute a;
        private attribute c;
    }
    part def Other :> Root;
    part def Leaf :> Middle, Other {
        attribute a;
        attribute c;
        attribute d;
    }
    part def Far :> Leaf {
        attribute b;
    }
}
