package SemanticMetadataMetaclassCast {
    private import CauseAndEffect::*;
    part def Device {
        #cause occurrence 'battery old';
        #effect occurrence 'device shutoff';
    }
    part checks[*];
    metadata def <check> CheckMetadata :> Metaobjects::SemanticMetadata {
        ref :>> annotatedElement : SysML::Usage;
        ref :>> baseType = checks as SysML::Usage;
    }
    #check part inspection;
}
