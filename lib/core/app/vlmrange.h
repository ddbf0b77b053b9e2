#ifndef VLMRANGE_H
#define VLMRANGE_H

#include "velm_core.h"

#include <QDate>
#include <QDateTime>

/**
 * A numeric interval between a lower and an upper bound, each included or excluded.
 * The bounds are stored as given: they are neither ordered nor validated.
 */
template <typename T>
class VlmRange
{
  public:
    VlmRange( T lower, T upper, bool includeLower = true, bool includeUpper = true )
      : mLower( lower )
      , mUpper( upper )
      , mIncludeLower( includeLower )
      , mIncludeUpper( includeUpper )
    {}

    T lower() const { return mLower; }
    T upper() const { return mUpper; }
    bool includeLower() const { return mIncludeLower; }
    bool includeUpper() const { return mIncludeUpper; }

    //! True when the range holds no value.
    bool isEmpty() const { return mLower > mUpper || ( mUpper == mLower && !( mIncludeLower || mIncludeUpper ) ); }

    //! True when the range holds exactly one value.
    bool isSingleton() const { return mLower == mUpper && ( mIncludeLower || mIncludeUpper ); }

    //! True when \a other lies completely inside this range.
    bool contains( const VlmRange<T> &other ) const
    {
      const bool lowerOk = ( mIncludeLower && mLower <= other.mLower )
                           || ( !mIncludeLower && mLower < other.mLower )
                           || ( !mIncludeLower && mLower == other.mLower && !other.mIncludeLower );
      if ( !lowerOk )
        return false;
      const bool upperOk = ( mIncludeUpper && mUpper >= other.mUpper )
                           || ( !mIncludeUpper && mUpper > other.mUpper )
                           || ( !mIncludeUpper && mUpper == other.mUpper && !other.mIncludeUpper );
      return upperOk;
    }

    //! True when \a element lies inside this range.
    bool contains( T element ) const
    {
      const bool lowerOk = mIncludeLower ? mLower <= element : mLower < element;
      if ( !lowerOk )
        return false;
      return mIncludeUpper ? element <= mUpper : element < mUpper;
    }

    //! True when this range and \a other share at least one value.
    bool overlaps( const VlmRange<T> &other ) const
    {
      if ( ( ( mIncludeLower && mLower <= other.mLower ) || ( !mIncludeLower && mLower < other.mLower ) )
           && ( ( mIncludeUpper && mUpper >= other.mUpper ) || ( !mIncludeUpper && mUpper > other.mUpper ) ) )
        return true;
      if ( ( ( mIncludeLower && mLower <= other.mLower ) || ( !mIncludeLower && mLower < other.mLower ) )
           && ( ( mIncludeUpper && mUpper >= other.mLower ) || ( !mIncludeUpper && mUpper > other.mLower ) ) )
        return true;
      if ( ( ( mIncludeLower && mLower <= other.mUpper ) || ( !mIncludeLower && mLower < other.mUpper ) )
           && ( ( mIncludeUpper && mUpper >= other.mUpper ) || ( !mIncludeUpper && mUpper > other.mUpper ) ) )
        return true;
      if ( ( ( mIncludeLower && mLower >= other.mLower ) || ( !mIncludeLower && mLower > other.mLower ) )
           && ( ( mIncludeLower && mLower <= other.mUpper ) || ( !mIncludeLower && mLower < other.mUpper ) ) )
        return true;
      if ( mLower == other.mLower && mUpper == other.mUpper )
        return true;
      return false;
    }

  private:
    T mLower;
    T mUpper;
    bool mIncludeLower = true;
    bool mIncludeUpper = true;
};

//! A range of doubles.
typedef VlmRange<double> VlmDoubleRange;

//! A range of integers.
typedef VlmRange<int> VlmIntRange;

/**
 * A temporal interval between a beginning and an end, each included or excluded. An invalid
 * bound leaves the range unbounded on that side. Elements are compared only with their
 * less-than and equality operators.
 */
template <typename T>
class VlmTemporalRange
{
  public:
    VlmTemporalRange( const T &begin = T(), const T &end = T(), bool includeBeginning = true, bool includeEnd = true )
      : mLower( begin )
      , mUpper( end )
      , mIncludeLower( includeBeginning )
      , mIncludeUpper( includeEnd )
    {}

    T begin() const { return mLower; }
    T end() const { return mUpper; }
    bool includeBeginning() const { return mIncludeLower; }
    bool includeEnd() const { return mIncludeUpper; }

    //! True when both bounds are valid and equal and one of them is included.
    bool isInstant() const { return mLower.isValid() && mUpper.isValid() && mLower == mUpper && ( mIncludeLower || mIncludeUpper ); }

    //! True when the range is unbounded on both sides.
    bool isInfinite() const { return !mLower.isValid() && !mUpper.isValid(); }

    //! True when the range holds no value.
    bool isEmpty() const
    {
      if ( !mLower.isValid() && !mUpper.isValid() )
        return false;
      if ( mLower.isValid() != mUpper.isValid() )
        return false;
      if ( mUpper < mLower )
        return true;
      if ( mLower == mUpper && !( mIncludeLower || mIncludeUpper ) )
        return true;
      return false;
    }

    //! True when \a other lies completely inside this range.
    bool contains( const VlmTemporalRange<T> &other ) const
    {
      if ( !other.mLower.isValid() && mLower.isValid() )
        return false;
      if ( mLower.isValid() )
      {
        const bool lowerOk = ( mIncludeLower && le( mLower, other.mLower ) )
                             || ( !mIncludeLower && mLower < other.mLower )
                             || ( !mIncludeLower && mLower == other.mLower && !other.mIncludeLower );
        if ( !lowerOk )
          return false;
      }
      if ( !other.mUpper.isValid() && mUpper.isValid() )
        return false;
      if ( mUpper.isValid() )
      {
        const bool upperOk = ( mIncludeUpper && ge( mUpper, other.mUpper ) )
                             || ( !mIncludeUpper && gt( mUpper, other.mUpper ) )
                             || ( !mIncludeUpper && mUpper == other.mUpper && !other.mIncludeUpper );
        if ( !upperOk )
          return false;
      }
      return true;
    }

    //! True when \a element lies inside this range; an invalid element never does.
    bool contains( const T &element ) const
    {
      if ( !element.isValid() )
        return false;
      if ( mLower.isValid() )
      {
        if ( mIncludeLower ? !le( mLower, element ) : !( mLower < element ) )
          return false;
      }
      if ( mUpper.isValid() )
      {
        if ( mIncludeUpper ? !le( element, mUpper ) : !( element < mUpper ) )
          return false;
      }
      return true;
    }

    //! True when this range and \a other share at least one value.
    bool overlaps( const VlmTemporalRange<T> &other ) const
    {
      if ( !mUpper.isValid() && ( ( mIncludeLower && le( mLower, other.mUpper ) ) || ( !mIncludeLower && mLower < other.mUpper ) ) )
        return true;
      if ( ( ( mIncludeLower && le( mLower, other.mLower ) ) || ( !mIncludeLower && mLower < other.mLower ) )
           && ( ( mIncludeUpper && ge( mUpper, other.mUpper ) ) || ( !mIncludeUpper && gt( mUpper, other.mUpper ) ) ) )
        return true;
      if ( ( ( mIncludeLower && le( mLower, other.mLower ) ) || ( !mIncludeLower && mLower < other.mLower ) )
           && ( ( mIncludeUpper && ge( mUpper, other.mLower ) ) || ( !mIncludeUpper && gt( mUpper, other.mLower ) ) ) )
        return true;
      if ( ( ( mIncludeLower && le( mLower, other.mUpper ) ) || ( !mIncludeLower && mLower < other.mUpper ) )
           && ( ( mIncludeUpper && ge( mUpper, other.mUpper ) ) || ( !mIncludeUpper && gt( mUpper, other.mUpper ) ) ) )
        return true;
      if ( ( ( mIncludeLower && ge( mLower, other.mLower ) ) || ( !mIncludeLower && gt( mLower, other.mLower ) ) )
           && ( ( mIncludeLower && le( mLower, other.mUpper ) ) || ( !mIncludeLower && mLower < other.mUpper ) ) )
        return true;
      if ( mLower == other.mLower && mUpper == other.mUpper )
        return true;
      return false;
    }

    bool operator==( const VlmTemporalRange<T> &other ) const
    {
      return mLower == other.mLower && mUpper == other.mUpper
             && mIncludeLower == other.mIncludeLower && mIncludeUpper == other.mIncludeUpper;
    }

    bool operator!=( const VlmTemporalRange<T> &other ) const { return !( *this == other ); }

  private:
    // Only the element type's less-than and equality operators are used.
    static bool le( const T &a, const T &b ) { return !( b < a ); }
    static bool ge( const T &a, const T &b ) { return !( a < b ); }
    static bool gt( const T &a, const T &b ) { return b < a; }

    T mLower;
    T mUpper;
    bool mIncludeLower = true;
    bool mIncludeUpper = true;
};

//! A range of dates.
typedef VlmTemporalRange<QDate> VlmDateRange;

//! A range of date-times.
typedef VlmTemporalRange<QDateTime> VlmDateTimeRange;

#endif // VLMRANGE_H
