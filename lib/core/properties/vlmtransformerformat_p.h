#ifndef VLMTRANSFORMERFORMAT_P_H
#define VLMTRANSFORMERFORMAT_P_H

// Number and text formatting shared by the transformers' expressions.

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

namespace vlmtransformer
{
  //! The shortest text that reads back as \a value, in the expression language's form.
  inline QString number( double value )
  {
    if ( std::isnan( value ) )
      return QStringLiteral( "NULL" );
    return QString::number( value, 'g', QLocale::FloatingPointShortest );
  }

  //! \a text as a string literal of the expression language.
  inline QString quoted( QString text )
  {
    text.replace( '\\', QStringLiteral( "\\\\" ) );
    text.replace( '\'', QStringLiteral( "''" ) );
    return QStringLiteral( "'%1'" ).arg( text );
  }

  //! \a input clamped to the range between \a a and \a b, whichever is larger.
  inline double clamp( double input, double a, double b )
  {
    return std::max( std::min( a, b ), std::min( std::max( a, b ), input ) );
  }
}

#endif // VLMTRANSFORMERFORMAT_P_H
