/*
 * Describes a place where actions are offered, with an id, texts and an expression context scope,
 * as a value that can be compared and hashed.
 */
#include "vlmactionscope.h"

// Leaves the id empty, so the scope is invalid until setId() is called.
VlmActionScope::VlmActionScope()
  : mExpressionContextScope( QString() )
{
}

VlmActionScope::VlmActionScope( const QString &id, const QString &title, const QString &description, const VlmExpressionContextScope &expressionContextScope )
  : mId( id )
  , mTitle( title )
  , mDescription( description )
  , mExpressionContextScope( expressionContextScope )
{
}

bool VlmActionScope::operator==( const VlmActionScope &other ) const
{
  // The expression context scope is not compared: scopes differing only there are equal, and a
  // QSet keeps just one.
  return other.mId == mId && other.mTitle == mTitle && other.mDescription == mDescription;
}

VlmExpressionContextScope VlmActionScope::expressionContextScope() const { return mExpressionContextScope; }
void VlmActionScope::setExpressionContextScope( const VlmExpressionContextScope &expressionContextScope ) { mExpressionContextScope = expressionContextScope; }
QString VlmActionScope::id() const { return mId; }
void VlmActionScope::setId( const QString &id ) { mId = id; }
QString VlmActionScope::title() const { return mTitle; }
void VlmActionScope::setTitle( const QString &title ) { mTitle = title; }
QString VlmActionScope::description() const { return mDescription; }
void VlmActionScope::setDescription( const QString &description ) { mDescription = description; }
bool VlmActionScope::isValid() const { return !mId.isEmpty(); }

uint qHash( const VlmActionScope &key, uint seed )
{
  // agrees with the equality: equal scopes hash alike
  return qHash( key.id(), seed ) ^ ( qHash( key.title(), seed ) * 31 ) ^ ( qHash( key.description(), seed ) * 1009 );
}
