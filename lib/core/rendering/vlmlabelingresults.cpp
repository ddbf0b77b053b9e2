/*
 * Files each placed label in a search tree and answers position and rectangle queries with copies,
 * so a returned list stays valid after the results are deleted.
 */
#include "vlmlabelingresults.h"
#include "vlmlabelsearchtree.h"

VlmLabelingResults::VlmLabelingResults()
  : mLabelSearchTree( std::make_unique<VlmLabelSearchTree>() )
{
}

// Defaulted here because the header only forward-declares VlmLabelSearchTree, and unique_ptr needs
// the complete type to delete it.
VlmLabelingResults::~VlmLabelingResults() = default;

QList<VlmLabelPosition> VlmLabelingResults::labelsAtPosition( const VlmPointXY &p ) const
{
  QList<VlmLabelPosition> out;
  for ( const VlmLabelPosition *pos : mLabelSearchTree->label( p ) )
    out << *pos;
  return out;
}

QList<VlmLabelPosition> VlmLabelingResults::labelsWithinRect( const VlmRectangle &r ) const
{
  QList<VlmLabelPosition> out;
  for ( const VlmLabelPosition *pos : mLabelSearchTree->labelsInRect( r ) )
    out << *pos;
  return out;
}

void VlmLabelingResults::addLabel( const VlmLabelPosition &position )
{
  mLabelSearchTree->insertLabel( position );
  ++mCount;
}
