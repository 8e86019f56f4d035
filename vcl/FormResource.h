// Reading one level of a form resource into its root component.
//
// TComponent::ReadFormResource(level) lands here; see Component.h for when each level is
// read and FormResourceParser.h for the text format.  For the level's class C:
//
//  1. The root entry must name C and be "object" when no base class of C has a resource,
//     "inherited" when one has.  The root takes the entry's name; when another component
//     of the root's owner already has it, the root is named <name>_1, <name>_2, ...
//  2. Entries are read in resource order.  "object N: T" creates a T (a registered class,
//     ClassRegistry.h) owned by the root and named N; "inherited N: T" takes the root's
//     component N, which must exist and be a T.  Properties of an entry are set in
//     resource order, before the components nested in it are created.
//  3. A nested entry is placed by its enclosing entry's component: a control becomes a
//     child control, a menu item a sub-item, an action joins the action list; other
//     components (menus, lists, image lists) are only owned by the root.  A new component
//     inside an inherited container goes right after the nearest preceding sibling entry
//     that is a child of that container, or at the end when there is none.
//  4. A property whose value names a component is set once every component of the level
//     exists; the name is looked up among the root's components (all levels') and the
//     root itself, and the component must be of the property's class.  An event property
//     binds to the published method of that name of C (or its bases), of the same shape.
//  5. When a created or inherited component's name is a published field of C, the field
//     is set to it; at the end of the level every other component of the root whose name
//     is a published field of C is set as well.  A component of the wrong class for its
//     field is an error, and so is a field of C's own that is still null then.
//  6. While a level is read, the root and the components of the level are csLoading;
//     afterwards each gets Loaded() (the components in resource order, the root last).
//
//  7. A component created by a resource may have a resource of its own, read in its
//     constructor; such reads nest at most kMaxResourceReads deep.
//
// Any error raises EResourceError naming C, the line and the cause; errors raised by
// setters (a name taken, a value out of range) are reported the same way.
#pragma once

#include "vcl/ClassInfo.h"

class TComponent;

inline constexpr int kMaxResourceReads = 16;

void ReadFormResourceLevel(TComponent& root, const TClassInfo& level);
