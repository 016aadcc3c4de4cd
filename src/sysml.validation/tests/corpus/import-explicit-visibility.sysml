package ImportExplicitVisibility {
    package Inner {
        part def Engine;
    }
    package Uses {
        import ImportExplicitVisibility::Inner::*;
        private import ImportExplicitVisibility::Inner::Engine;
        public import ImportExplicitVisibility::Inner;
    }
}
//! error import-explicit-visibility 6:9 Imports must have explicit visibility.
