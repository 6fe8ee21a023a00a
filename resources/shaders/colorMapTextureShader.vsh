attribute vec4 position;
attribute vec2 textureCoordinates;

uniform mat4 positionMatrix;

varying vec2 textureCoordinate;

void main()
{
    gl_Position = positionMatrix * position;
    textureCoordinate = textureCoordinates;
}
