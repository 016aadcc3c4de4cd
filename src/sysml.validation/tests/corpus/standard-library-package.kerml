package StandardLibraryPackage {
    standard library package Inner;
    library package Plain;
}
//! error standard-library-package 2:5 User library packages should not be marked as `standard`
