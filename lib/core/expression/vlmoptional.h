#ifndef VLMOPTIONAL_H
#define VLMOPTIONAL_H

/**
 * A value with an enabled flag: a setting that can be switched off without losing it.
 */
template<class T>
class VlmOptional
{
  public:
    //! A disabled optional holding a default value.
    VlmOptional() = default;

    //! An enabled optional holding \a data.
    VlmOptional( const T &data )
      : mData( data )
      , mEnabled( true )
    {}

    //! An optional holding \a data, enabled or not.
    VlmOptional( const T &data, bool enabled )
      : mData( data )
      , mEnabled( enabled )
    {}

    //! Equal when the flags are equal and the values are equal.
    bool operator==( const VlmOptional<T> &other ) const
    {
      return mEnabled == other.mEnabled && mData == other.mData;
    }

    bool operator!=( const VlmOptional<T> &other ) const { return !( *this == other ); }

    //! Whether the optional is enabled.
    operator bool() const { return mEnabled; }

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }

    const T *operator->() const { return &mData; }

    //! The payload.
    T data() const { return mData; }
    void setData( const T &data ) { mData = data; }

  private:
    T mData;
    bool mEnabled = false;
};

#endif // VLMOPTIONAL_H
