#pragma once

// The docstring of the module `norvex.core`.

namespace norvex::py {

inline constexpr const char* module_docstring = R"doc(Norvex
======

**Native Norvex module for Python.**

This module holds the native implementation of KerML and SysML v2: documents, their parsing,
linking and validation, and the model elements that they contain. The API follows the KerML
and SysML specifications closely, with a few deliberate differences that are listed below.

Naming
------

All non-type symbols use ``snake_case``, as is customary in Python, where the KerML/SysML
specification and its reference implementation use ``camelCase``. For example, the
specification's ``ownedRelationship`` is ``owned_relationship`` here, and ``isAbstract`` is
``is_abstract``. Type names keep the specification's ``PascalCase``.

Sum types instead of multiple inheritance
-----------------------------------------

The standard model uses multiple inheritance in a few places. This module implements those
places with sum types instead, that is ``typing.Union`` in Python, because single inheritance
is considerably faster and uses less memory. Where the specification expects one of several
unrelated metaclasses, the API accepts and returns a union of them.

Child elements by position
--------------------------

The specification stores every owned element in two generic lists of owned relationships.
Here, child elements are stored in separate members, by their position in the textual syntax:
prefixes, heritage, type relationships, body children and so on. Special members are thus
reached without filtering the generic lists, and they can be changed without reshuffling the
other children.

Optional elements
-----------------

Every model element may return optional elements (``None``), even where the specification
requires a value, because source text may contain syntax errors and the model is built from
whatever could be parsed. For the same reason every model element is default-constructible.

Additional Notes
----------------

Owned elements are grouped into these members:

* ``prefixes``: prefix metadata and other elements written before the declaration;
* ``heritage``: specializations, subsettings, redefinitions, conjugations and similar
  relationships written in the declaration;
* ``type_relationships``: typing, featuring, chaining and similar relationships written after
  the declaration;
* ``children``: the members, imports and other relationships of the body;
* ``declared_ends``: the ends declared by connectors and similar elements;
* ``declared_messages``: the messages declared by flows and similar elements.

``declared_ends`` and ``declared_messages`` also offer ``try_append`` and ``try_insert``, which
return ``None`` instead of raising when the slot is already taken.

Member references written as arguments are parsed as argument members, as the textual syntax
does not tell them apart.

Elements may be owned only within their own document. Giving an element an owner from another
document, and taking an owned element away from its owner (stealing ownership), raise
``ValueError``.

The ends of relationships can, in general, not be modified once the relationship exists:
create a new relationship instead.

Model Modifications
-------------------

Adding an element to the model raises:

* ``TypeError`` when the relationship or the element type is not allowed by the container,
  setter or relationship that receives it, or when an owned element is offered where the
  relationship only references its target;
* ``ValueError`` when the element would be taken over from another document, or when it would
  be stolen from its current owner;
* ``RuntimeError`` when the parent element was removed from the model.
)doc";

}  // namespace norvex::py
