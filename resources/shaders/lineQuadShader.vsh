attribute vec4 position;
attribute vec2 textureCoordinates;
attribute float piece;

varying vec2 textureCoordinate;
varying float pieceTexture;

// The position arrives already placed: the quads of a whole line share one draw, so no single
// matrix could place them.
void main()
{
    gl_Position = position;
    textureCoordinate = textureCoordinates;
    pieceTexture = piece;
}
