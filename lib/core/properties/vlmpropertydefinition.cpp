/*
 * Turns a property template into the data type and help text that go with it, and decides from the
 * data type and the template together whether an assistant applies. The data type is coarse, with
 * just string, numeric and boolean; finer limits such as ranges or permitted words are put in the
 * help text and are not enforced here. A definition built from an explicit data type bypasses the
 * template table and stays marked as Custom.
 */
#include "vlmpropertydefinition.h"

#include <QObject>

VlmPropertyDefinition::VlmPropertyDefinition( const QString &name, const QString &description, VlmPropertyDefinition::StandardPropertyTemplate type,
    const QString &origin, const QString &comment )
  : mName( name )
  , mDescription( description )
  , mStandardType( type )
  , mOrigin( origin )
  , mComment( comment )
{
  // Until a case assigns them, mTypes holds its in-class default of string and mHelpText is empty.
  // The texts are translated at construction, so a definition made before a translator is
  // installed keeps the source text.
  switch ( type )
  {
    case Boolean:
      mTypes = DataTypeBoolean;
      mHelpText = QObject::tr( "bool [<b>1</b>=True|<b>0</b>=False]" );
      break;
    case Integer:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "int [<= 0 =>]" );
      break;
    // Zero is allowed here, whereas the next template starts at 1; both are plain numeric, so code
    // that needs the difference has to read standardTemplate(), as dataType() cannot show it.
    case IntegerPositive:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "int [>= 0]" );
      break;
    case IntegerPositiveGreaterZero:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "int [>= 1]" );
      break;
    case Double:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [<= 0.0 =>]" );
      break;
    case DoublePositive:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [>= 0.0]" );
      break;
    case Double0To1:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [0.0-1.0]" );
      break;
    case Rotation:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [0.0-360.0]" );
      break;
    case String:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string of variable length" );
      break;
    // Runs from 0 to 100, unlike Double0To1: half is 50 here and 0.5 there.
    case Opacity:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "int [0-100]" );
      break;
    case RenderUnits:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>MM</b>|<b>MapUnit</b>|<b>Pixel</b>|<b>Point</b>]" );
      break;
    case ColorWithAlpha:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>r,g,b,a</b>] as int 0-255 or #<b>AARRGGBB</b> as hex or <b>color</b> as color's name" );
      break;
    // The hex form has six digits, without the leading alpha pair of the template above: opaque
    // red is #FF0000 here and #FFFF0000 there.
    case ColorNoAlpha:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>r,g,b</b>] as int 0-255 or #<b>RRGGBB</b> as hex or <b>color</b> as color's name" );
      break;
    case PenJoinStyle:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>bevel</b>|<b>miter</b>|<b>round</b>]" );
      break;
    case BlendMode:
      mTypes = DataTypeString;
      // The adjacent literals join into one source string, which is the lookup key for
      // translations; changing any part of it loses the existing ones.
      mHelpText = QObject::tr( "string [<b>Normal</b>|<b>Lighten</b>|<b>Screen</b>|<b>Dodge</b>|<b>Addition</b>|<b>Darken</b>|"
                               "<b>Multiply</b>|<b>Burn</b>|<b>Overlay</b>|<b>SoftLight</b>|<b>HardLight</b>|<b>Difference</b>|<b>Subtract</b>]" );
      break;
    case Point:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "double coord [<b>X,Y</b>]" );
      break;
    case Size:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [>= 0.0]" );
      break;
    case Size2D:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string of doubles '<b>width,height</b>' (e.g. '1.5,2')" );
      break;
    case LineStyle:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>no</b>|<b>solid</b>|<b>dash</b>|<b>dot</b>|<b>dash dot</b>|<b>dash dot dot</b>]" );
      break;
    case StrokeWidth:
      mTypes = DataTypeNumeric;
      mHelpText = QObject::tr( "double [>= 0.0]" );
      break;
    case FillStyle:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>solid</b>|<b>horizontal</b>|<b>vertical</b>|<b>cross</b>|<b>b_diagonal</b>|"
                               "<b>f_diagonal</b>|<b>diagonal_x</b>|<b>dense1</b>|<b>dense2</b>|<b>dense3</b>|<b>dense4</b>|"
                               "<b>dense5</b>|<b>dense6</b>|<b>dense7</b>|<b>no</b>]" );
      break;
    case CapStyle:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>square</b>|<b>flat</b>|<b>round</b>]" );
      break;
    case HorizontalAnchor:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>left</b>|<b>center</b>|<b>right</b>]" );
      break;
    case VerticalAnchor:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>top</b>|<b>center</b>|<b>bottom</b>]" );
      break;
    case SvgPath:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string [<b>filepath</b>] as<br>"
                               "<b>''</b>=empty|absolute|search-paths-relative|<br>"
                               "project-relative|URL" );
      break;
    case Offset:
      mTypes = DataTypeString;
      mHelpText = QObject::tr( "string of doubles '<b>x,y</b>' (e.g. '4,2.5')" );
      break;
    // No help text is set, so helpText() returns an empty string.
    case Custom:
      mTypes = DataTypeString;
      break;
  }
}

// mStandardType is not initialised here and takes its in-class default, Custom; the help text is
// kept exactly as passed, without translation.
VlmPropertyDefinition::VlmPropertyDefinition( const QString &name, VlmPropertyDefinition::DataType dataType, const QString &description,
    const QString &helpText, const QString &origin, const QString &comment )
  : mName( name )
  , mDescription( description )
  , mTypes( dataType )
  , mHelpText( helpText )
  , mOrigin( origin )
  , mComment( comment )
{
}

// The named templates matter when the data type does not decide: ColorNoAlpha holds strings yet
// gives true, and Rotation stays true even after setDataType() changes it to string. Offset, a
// string template outside the list, gives false.
bool VlmPropertyDefinition::supportsAssistant() const
{
  // Numeric properties can be scaled from an input range; so can colours, through a ramp.
  return mTypes == DataTypeNumeric || mStandardType == Size || mStandardType == StrokeWidth
         || mStandardType == ColorNoAlpha || mStandardType == ColorWithAlpha || mStandardType == Rotation;
}
