#ifndef VLMSTYLE_H
#define VLMSTYLE_H

#include "velm_core.h"

//! Columns of the colour ramp table of the style database.
enum ColorrampTable
{
  ColorrampId = 0,
  ColorrampName = 1,
  ColorrampXML = 2,
  ColorrampFavoriteId = 3
};

//! Columns of the smart group table of the style database.
enum SmartgroupTable
{
  SmartgroupId = 0,
  SmartgroupName = 1,
  SmartgroupXML = 2
};

//! Columns of the symbol table of the style database.
enum SymbolTable
{
  SymbolId = 0,
  SymbolName = 1,
  SymbolXML = 2,
  SymbolFavoriteId = 3
};

//! Columns of the tag table of the style database.
enum TagTable
{
  TagId = 0,
  TagName = 1
};

//! Columns of the tag map table of the style database.
enum TagmapTable
{
  TagmapTagId = 0,
  TagmapSymbolId = 1
};

#endif // VLMSTYLE_H
