package ImportTopLevelVisibilityLibrary {
    part def Wheel;
}
public import ImportTopLevelVisibilityLibrary::*;
protected import ImportTopLevelVisibilityLibrary::Wheel;
private import ImportTopLevelVisibilityLibrary::*;
import ImportTopLevelVisibilityLibrary::Wheel;
package ImportTopLevelVisibility {
    public import ImportTopLevelVisibilityLibrary::*;
}
//! error import-explicit-visibility 7:1 Imports must have explicit visibility.
//! error import-top-level-visibility 4:1 Top level import must be private.
//! error import-top-level-visibility 5:1 Top level import must be private.
